mem(X, [X|_]).
mem(X, [_|T]) :- mem(X, T).
fail :- equal(0, 1).
eq(X, X).
not(G) :- G, !, fail.
not(_).
call(G) :- G.
:- disp_sc.
% A failure-driven loop shows every solution, then the directive fails.
:- mem(X, [a, b, c]), display(X), nl, fail.
% "!" commits to the first solution of the clause that holds it.
first(X) :- mem(X, [1, 2, 3]), !.
:- first(X), display(X), nl.
p(1).
p(2).
q(X) :- p(X), !.
q(3).
:- q(X), display(X), nl, fail.
% Goals reached through variables share the caller's variables.
:- eq(G, eq(Y, f(Z))), call(G), eq(Z, 7), display(Y), nl.
:- not(mem(d, [a, b])), display(absent), nl.
:- not(mem(a, [a, b])), display(wrong), nl.
% cut(1) also removes the alternatives of the caller.
r(X) :- s(X).
r(9).
s(X) :- t(X), cut(1).
t(4).
t(5).
:- r(X), display(X), nl, fail.
% cut(0) acts as "!"; cut(N) past the directive stops there.
u(X) :- mem(X, [6, 7]), cut(0).
:- u(X), display(X), nl, fail.
:- mem(X, [8, 9]), cut(5), display(X), nl, fail.
% A last goal returns through several frames to the first ancestor with goals left.
a1 :- a2.
a2 :- a3.
a3 :- display(deep).
:- a1, nl, display(back), nl.
% After q(2) fails against the sorted facts, the last mismatch had the greater clause value.
v(1).
v(3).
v(5).
:- not(v(2)), cmp, display(greater), nl.
:- not(v(9)), cmp, display(wrong), nl.
% Bindings made before a cut survive backtracking into older choice points.
w(X, Y) :- mem(X, [1, 2]), eq(Y, got), !.
:- mem(Z, [x, y]), w(A, B), display(Z), display(A), display(B), nl, equal(Z, y).
% Unification binds through nested structures and lists.
:- eq(f(A, [B, c|T], A), f(1, [2, C, 4, 5], D)), display(f(A, B, C, D, T)), nl.
:- eq(f(A, A), f(1, 2)).
:- display(end), nl.
