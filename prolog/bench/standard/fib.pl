% fib.pl of the folder above in standard Prolog, for a Prolog system run beside ours.
fib(0, 0) :- !.
fib(1, 1) :- !.
fib(N, F) :- A is N - 1, B is A - 1, fib(A, FA), fib(B, FB), F is FA + FB.
gen(I, _, I).
gen(I, H, X) :- H > I, J is I + 1, gen(J, H, X).
run(R, D) :- gen(1, R, _), fib(D, _), fail.
run(_, _).
