% model: s
inf :- inf, nl.
:- inf.
g(A) :- g(f(A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P)).
:- g(x).
:- display(after), nl.
