:- notequal(1, a).
