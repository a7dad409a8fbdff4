% model: n
mkl(0, []) :- !.
mkl(N, [V|T]) :- sub1(N, M), mkl(M, T).
alt.
alt.
eq(X, X).
bindall([]).
bindall([X|T]) :- eq(X, 1), bindall(T).
:- mkl(70000, L), alt, bindall(L).
:- display(after), nl.
