:- string_cat(a, 1, X).
