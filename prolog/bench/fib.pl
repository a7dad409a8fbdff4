% Deterministic recursion with arithmetic: the naive Fibonacci number of DEPTH, ROUNDS times by
% a failure-driven loop. Every call of fib is one goal; the bases cut their alternatives.
fib(0, 0) :- !.
fib(1, 1) :- !.
fib(N, F) :- sub1(N, A), sub1(A, B), fib(A, FA), fib(B, FB), plus(FA, FB, F).
fail :- equal(0, 1).
gen(I, _, I).
gen(I, H, X) :- bigger(H, I), add1(I, J), gen(J, H, X).
run(R, D) :- gen(1, R, _), fib(D, _), fail.
run(_, _).
