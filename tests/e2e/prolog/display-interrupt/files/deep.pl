mk(0, leaf) :- !.
mk(N, f(T, T)) :- sub1(N, M), mk(M, T).
:- mk(40, L), display(start), nl, display(L), nl.
:- display(after), nl.
