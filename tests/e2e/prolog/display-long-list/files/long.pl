mk(0, []) :- !.
mk(N, [N|L]) :- minus(N, 1, M), mk(M, L).
:- mk(20000, L), display(L), nl.
