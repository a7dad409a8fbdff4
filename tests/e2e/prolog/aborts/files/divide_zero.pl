:- divide(7, 0, X).
