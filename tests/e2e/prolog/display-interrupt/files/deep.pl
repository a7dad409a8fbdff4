mk(0, []) :- !.
mk(N, [N|T]) :- sub1(N, M), mk(M, T).
:- mk(200000, L), display(start), nl, display(L), nl.
:- display(after), nl.
