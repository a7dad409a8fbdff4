% Heads whose structures hold only first occurrences of variables ([H|T], p(A, B, C)), met by
% structures bound to the goal's variables whose elements are of every kind: constants,
% structures, unbound variables (one twice, one linked to another), "_"; then the same heads met
% by structures written in the goal, through a variable goal, with alternatives and on
% backtracking.
fail :- equal(0, 1).
not(G) :- G, !, fail.
not(_).
same(X, X).
hd([H|T], H, T).
tr(p(A, B, C), C, B, A).
pick([a|T], T).
pick([H|_], H).
both([H|T]) :- same(H, 1), same(T, 2), fail.
both([H|T]) :- display(H), display(T), nl.
deep(f([H|T], g(U, V)), T, H, V, U).
:- same(L, [1, 2, 3]), hd(L, H, T), display(H), display(T), nl.
:- same(L, [A | B]), hd(L, H, T), same(H, 1), same(T, x), display(A), display(B), nl.
:- same(L, [A | A]), hd(L, H, T), same(H, 5), display(T), nl.
:- same(X, Y), same(L, [X | Y]), hd(L, H, T), same(T, 9), display(H), nl.
:- same(L, [_ | _]), hd(L, H, T), display(H), display(T), nl.
:- same(M, f(1)), same(L, [M | M]), hd(L, H, T), display(H), display(T), nl.
:- same(P, p(1, Q, [Q])), tr(P, X, Y, Z), same(Y, 3), display(X), display(Z), nl.
:- tr(p(a, b, c), X, Y, Z), display(X), display(Y), display(Z), nl.
:- same(G, hd([7 | 8], H, T)), G, display(H), display(T), nl.
:- same(L, [b, c]), pick(L, X), display(X), nl.
:- same(L, [a, c]), pick(L, X), display(X), nl.
:- not(hd(x, _, _)), cmp, display(greater), nl.
:- same(L, f(1, 2)), not(hd(L, _, _)), cmp, display(greater), nl.
:- same(L, [A | B]), both(L), display(A), display(B), nl.
:- same(L, [A | B]), both(L), same(A, 3), same(B, 4), display(A), display(B), nl.
:- same(D, f([1 | Z], g(Z, 2))), deep(D, T, H, V, U), same(U, 6), display(T), display(H), display(V), nl.
