:- atom_value_read(never_set, Y).
