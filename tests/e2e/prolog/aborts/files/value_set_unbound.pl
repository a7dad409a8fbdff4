:- atom_value_set(x, Y).
