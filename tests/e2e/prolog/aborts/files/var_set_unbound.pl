:- var_set(X, 1).
