eq(X, X).
:- eq(X, f(X, a)), display(X), nl.
:- display(after), nl.
:- disp_sc, eq(Y, [1, 2 | Y]), display(Y), nl.
:- eq(Z, g(W)), eq(W, h(Z, Z)), display(k(Z)), nl.
:- eq(L, [x, y, z]), display(p(L, L)), nl.
:- see('c.txt'), eq(V, f(V)), fdisplay(V), seen.
