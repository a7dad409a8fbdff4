% model: s
% Each round makes about 120000 words of garbage on a global stack of about 1M words; 60 rounds
% only finish because the collector reclaims it at each cut.
mk(0, []) :- !.
mk(N, [f(N, X, X)|T]) :- sub1(N, M), mk(M, T).
len([], 0).
len([_|T], N) :- len(T, M), add1(M, N).
work(K) :- mk(20000, L), len(L, K).
loop(0, A, A) :- !.
loop(N, A, R) :- work(K), !, plus(A, K, B), sub1(N, M), loop(M, B, R).
:- loop(60, 0, R), display(R), nl.
