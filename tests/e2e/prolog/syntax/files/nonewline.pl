k(1).
:- k(X), display(X), nl.
last(1).