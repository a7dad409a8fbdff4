% model: s
% The list that the caller keeps survives the collection at the cut, with its shared
% variables still shared; the garbage around it is freed.
mk(0, []) :- !.
mk(N, [f(N, X, X)|T]) :- sub1(N, M), mk(M, T).
rev([], A, A).
rev([H|T], A, R) :- rev(T, [H|A], R).
sum([], S, S).
sum([f(N, Y, Z)|T], A, S) :- eq(Y, Z), plus(A, N, B), sum(T, B, S).
eq(X, X).
t(L, S0) :- mk(12000, L0), sum(L0, 0, S0), !, rev(L0, [], L), !.
:- disp_sc, t(L, S0), sum(L, 0, S1), display(S0), nl, display(S1), nl, eq([f(One, a, Q)|Rest], L), display(f(One, Q)), nl, eq(Rest, [f(Two, b, W)|_]), display(f(Two, W)), nl.
% With a choice point newer than the clause, gc changes nothing.
alt.
alt.
:- alt, gc, display(no_collection), nl.
:- alt, garbage, display(no_display), nl.
:- gc, display(nothing_to_keep), nl.
