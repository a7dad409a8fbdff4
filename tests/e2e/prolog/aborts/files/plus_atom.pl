:- plus(a, 1, X).
