% model: s
% Cell 0 of build's global block (W) is reached only through a link from the caller's X,
% while the structure s(Z) kept for Y reads only cell 1 of that block: the structure g(7)
% bound to W survives the collection all the same.
mk(_).
eq(X, X).
num(5).
seven(7).
mkg(g(K)) :- seven(K).
build(V, Y) :- mk(h(W)), eq(V, W), mkg(W), eq(Y, s(Z)), num(Z).
junk(f(A, B, C, D)) :- eq(A, 1), eq(B, 2), eq(C, 3), eq(D, 4).
top :- build(X, Y), gc, junk(_), disp_sc, display(Y), nl, display(X), nl.
:- top.
