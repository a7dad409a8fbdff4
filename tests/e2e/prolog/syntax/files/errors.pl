a(1).
b (1).
c(012).
d(a.b).
e(300000000).
f('a.b', 'it''s').
:- f(X, Y), display(X), display(Y), nl.
g(0x1F, 0xfffffff).
:- g(X, Y), display(X), nl, display(Y), nl.
/* nested /* comment */ still a comment */
h(1). % line comment
:- h(X), display(X), nl.
i(a) :- display(x) nl.
j([a|b|c]).
:- a(X), display(X), nl.
