:- time(1, M, D, U).
