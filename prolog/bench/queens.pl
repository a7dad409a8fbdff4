% Backtracking search: every placement of SIZE queens on a SIZE x SIZE board, ROUNDS times.
% A queen is chosen from the unplaced columns and checked against the placed ones.
fail :- equal(0, 1).
range(N, N, [N]) :- !.
range(I, N, [I|T]) :- add1(I, J), range(J, N, T).
sel([X|T], X, T).
sel([H|T], X, [H|R]) :- sel(T, X, R).
safe(_, [], _).
safe(Q, [P|Ps], D) :- plus(P, D, A), notequal(Q, A), plus(Q, D, B), notequal(P, B),
    add1(D, E), safe(Q, Ps, E).
place([], Qs, Qs).
place(Un, Safe, Qs) :- sel(Un, Q, R), safe(Q, Safe, 1), place(R, [Q|Safe], Qs).
gen(I, _, I).
gen(I, H, X) :- bigger(H, I), add1(I, J), gen(J, H, X).
run(R, N) :- range(1, N, Ns), gen(1, R, _), place(Ns, [], _), fail.
run(_, _).
