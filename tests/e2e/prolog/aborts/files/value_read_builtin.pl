:- atom_value_read(nl, Y).
