:- switch_set(x, float, 1).
