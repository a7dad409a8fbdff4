% queens.pl of the folder above in standard Prolog, for a Prolog system run beside ours.
range(N, N, [N]) :- !.
range(I, N, [I|T]) :- J is I + 1, range(J, N, T).
sel([X|T], X, T).
sel([H|T], X, [H|R]) :- sel(T, X, R).
safe(_, [], _).
safe(Q, [P|Ps], D) :- A is P + D, Q =\= A, B is Q + D, P =\= B,
    E is D + 1, safe(Q, Ps, E).
place([], Qs, Qs).
place(Un, Safe, Qs) :- sel(Un, Q, R), safe(Q, Safe, 1), place(R, [Q|Safe], Qs).
gen(I, _, I).
gen(I, H, X) :- H > I, J is I + 1, gen(J, H, X).
run(R, N) :- range(1, N, Ns), gen(1, R, _), place(Ns, [], _), fail.
run(_, _).
