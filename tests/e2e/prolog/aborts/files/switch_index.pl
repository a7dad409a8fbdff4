:- switch_set(x, atom, 13).
