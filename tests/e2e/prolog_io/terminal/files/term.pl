% Terms and characters on the terminal, and terms read from standard input.
eq(X, X).
?- disp_sc, display(f(a, g(X), 3)), nl.
?- disp_mc, display(f(a, g(X), 3)), nl.
?- disp_sc, display(_), display(X), display('two words'), display(0x1F), nl.
?- eq(L, [1, 2]), display(L), nl.
?- eq(L, [a | T]), display(L), nl.
?- eq(S, s(t(u(v)))), disp_mc, display(S), nl, disp_sc.
?- tab(0), display(x), tab(2), display(y), tab1, display(z), nl.
?- put(104), put(105), put(0x121), put(0x10A).
?- get(C), display(C), nl.
?- get(_), get(C), display(C), nl.
?- read(T), display(T), nl.
?- read(T), eq(T, f(A, g(B), C)), eq(A, 1), eq(B, 2), display(T), nl.
?- read(T), display(T), nl.
?- read(_), read(T), display(T), nl.
?- read(T), display(T), nl.
?- get(C), display(C), nl.
