p(1).
q(1).
p(2).
p(3).
r(X) :- display(Y).
s(f(X)) :- display(a).
t(_, _).
% Each directive sees only the clauses above it.
:- later.
later :- display(seen), nl.
:- later.
eq(X, X).
% In a directive every "_" is one variable.
:- eq(_, 1), eq(_, 2).
:- eq(_, 1), eq(_, 1), display(shared), nl.
:- eq(X, 1), eq(Y, X), display(Y), nl.
