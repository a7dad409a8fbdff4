% Heads whose variables first occur in every kind of place, met by goals of every kind: "_",
% unbound variables (of the goal's own or of the clause's new blocks), constants, structures
% written in the goal or bound to its variables; structures nested past what a compiled head
% keeps pending; failures that leave the comparison flag.
fail :- equal(0, 1).
not(G) :- G, !, fail.
not(_).
q(X, Y) :- display(X), display(Y), nl.
s(f(X, Y)) :- display(X), display(Y), nl.
r(f(X), X).
w(g(X, h(Y)), Y, X).
two(X, X).
cmp1(a, b).
cmp1(c, d).
cmp1(c, f(x)).
deep(f(g(h(i(j(k(l(m(n(o(p(q(r(s(t(u(v(w(x(y(z(a1(b1(c1(d1(e1(f1(g1(h1(i1(j1(k1(l1(m1(n1(X, 1), 2), 3), 4), 5), 6), 7), 8), 9), 10), 11), 12), 13), 14), 15), 16), 17), 18), 19), 20), 21), 22), 23), 24), 25), 26), 27), 28), 29), 30), 31), 32), 33), 34), 35), X).
:- disp_sc, q(A, A), display(A), nl.
:- two(A, B), display(A), display(B), two(A, 3), display(B), nl.
:- s(_).
:- s(Z), display(Z), nl.
:- r(A, 1), display(A), nl.
:- r(f(B), B), display(B), nl.
:- w(A, B, C), display(A), display(B), display(C), nl.
:- w(g(1, h(2)), B, C), display(B), display(C), nl.
:- w(g(1, _), B, C), display(B), display(C), nl.
:- w(_, B, C), display(B), display(C), nl.
:- not(cmp1(c, e)), cmp, display(greater), nl.
:- not(cmp1(c, a)), cmp, display(greater), nl.
:- not(cmp1(b, X)), cmp, display(greater), nl.
:- not(cmp1(c, g(y))), cmp, display(greater), nl.
:- not(cmp1(c, f(y))), cmp, display(greater), nl.
:- deep(A, 7), display(A), nl.
:- deep(A, 7), deep(A, B), display(B), nl.
:- deep(f(A, 35), 8), deep(f(A, C), B), display(B), display(C), nl.
:- deep(A, 7), not(deep(A, 8)), display(differ), nl.
:- two(f(X, Y, Z), f(1, 2, 3)), display(X), display(Y), display(Z), nl.
tail([f(X) | T], T, X).
:- tail(L, M, N), display(L), display(M), display(N), nl.
:- tail([f(1), 2, 3], M, N), display(M), display(N), nl.
:- tail([A, 2 | B], [2 | B], N), display(A), display(N), nl.
:- not(tail([g(1)], _, _)), cmp, display(greater), nl.
:- not(tail([f(1)| a], b, _)), cmp, display(greater), nl.
