% Deep deterministic recursion: DEPTH levels of a counting predicate, each one frame deep.
down(0) :- !.
down(N) :- sub1(N, M), down(M).
