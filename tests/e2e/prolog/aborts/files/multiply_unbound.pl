:- multiply(X, 2, Y).
