% nrev.pl of the folder above in standard Prolog, for a Prolog system run beside ours: the same
% clauses, with comparison and is/2 in place of our arithmetic builtins.
app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).
nrev([], []).
nrev([H|T], R) :- nrev(T, RT), app(RT, [H], R).
gen(I, _, I).
gen(I, H, X) :- H > I, J is I + 1, gen(J, H, X).
list30([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30]).
run(N) :- list30(L), gen(1, N, _), gen(1, 100, _), nrev(L, _), fail.
run(_).
