:- equal(1, a).
