:- exp2(a, X).
