eq(X, X).
:- disp_sc.
% Integers are 28-bit unsigned and wrap.
:- plus(268435455, 1, C), display(C), nl.
:- plus(0xFFFFFFF, 0xFFFFFFF, C), display(C), nl.
:- minus(0, 1, C), display(C), nl.
:- multiply(16384, 16384, C), display(C), nl.
:- multiply(16383, 16384, C), display(C), nl.
:- add1(268435455, C), display(C), nl.
:- sub1(0, C), display(C), nl.
:- add1(X, 7), sub1(Y, 7), display(X), display(' '), display(Y), nl.
:- add1(3, 5).
:- exp2(X, 1000), exp2u(Y, 1000), exp2u(Z, 1), exp2(W, 0), display(f(X, Y, Z, W)), nl.
:- exp2(27, A), exp2(28, B), exp2(40, C), exp2u(3, D), display(f(A, B, C, D)), nl.
:- divide(7, 2, Q), mod(7, 2, R), divide_rem(17, 5, Q2, R2), display(f(Q, R, Q2, R2)), nl.
:- string_cat('abc.def', xyz, C), string_cat(p, q, D), display(C), display(' '), display(D), nl.
% Atoms compare by creation order.
:- eq(X, first_made), eq(Y, second_made), bigger(Y, X), bigger(9, 8), display(bigger), nl.
:- bigger(8, 8).
:- equal(a, a), notequal(a, b), equal(3, 3), notequal(3, 4), display(equal), nl.
:- integer(3), atom(a), var(_), var(X), nonvar(f(X)), alpha_name(abc), alpha_name('Abc'), display(types), nl.
:- atom(3).
:- integer(f(1)).
:- var(a).
:- nonvar(_).
:- alpha_name('1x').
:- display(end), nl.
