% A rule whose head ends in a variable already bound to a structure (by an earlier argument or
% by the goal) goes on with its own body once the match has descended into that structure.
same(X, X) :- display(same), nl.
:- same(f(a), f(a)).
pair(X, g(X)) :- display(pair(X)), nl.
:- pair(h(1), g(h(1))).
last(A, B, A) :- display(last(B)), nl.
:- last(f(g(c)), 2, f(g(c))).
:- last(X, 3, f(Y)), display(p(X, Y)), nl.
