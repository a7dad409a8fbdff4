:- minus(3, 1, 5).
