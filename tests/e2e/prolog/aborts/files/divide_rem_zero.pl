:- divide_rem(7, 0, Q, R).
