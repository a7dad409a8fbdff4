:- exp2(X, a).
