% Naive reverse of a 30-element list (496 logical inferences each), repeated ROUNDS x 100 times
% by a failure-driven loop.
app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).
nrev([], []).
nrev([H|T], R) :- nrev(T, RT), app(RT, [H], R).
fail :- equal(0, 1).
gen(I, _, I).
gen(I, H, X) :- bigger(H, I), add1(I, J), gen(J, H, X).
list30([1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,28,29,30]).
run(N) :- list30(L), gen(1, N, _), gen(1, 100, _), nrev(L, _), fail.
run(_).
