:- cut(a).
