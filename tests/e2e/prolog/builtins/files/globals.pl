fail :- equal(0, 1).
eq(X, X).
:- disp_sc.
% Global values survive backtracking.
:- atom_value_set(x, 5), fail.
:- atom_value_read(x, Y), display(Y), nl.
:- atom_value_set(x, f(a, [1, 2])), atom_value_read(x, Y), display(Y), nl.
:- atom_value_set(y, x), atom_value_read(y, Y), display(Y), nl.
:- atom_value_set(x, 5), eq(Y, 3), atom_value_read(x, Y), display(Y), nl.
:- atom_value_read(x, _), display(anonymous), nl.
% var_set overwrites in place and is not undone by backtracking.
sel(1).
sel(2).
:- add1(2, V), sel(K), display(V), nl, var_set(V, 42), equal(K, 2).
% A global value on a builtin's own atom never changes which builtin runs.
:- atom_value_set(nl, 7), atom_value_read(nl, Y), display(Y), nl, display(still_nl), nl.
:- atom_value_set(gc, x), gc, display(gc_still_runs), nl.
% Search tables.
:- eq(O, own(1)), search1(5, O, T), search2(T, k1, O), search2(T, k2, O), search3(T, k1, X), display(X), nl, search4(O, T2), equal(T, T2), display(found), nl, search6(T), search3(T, k2, Z), display(Z), nl, atom_value_set(t1, T).
:- eq(O, own(1)), atom_value_read(t1, T), search2(T, k1, O).
:- atom_value_read(t1, T), search3(T, k9, _).
:- eq(O, own(2)), search1(0, O, T), atom_value_set(t2, T), fail.
:- atom_value_read(t2, T), eq(O, own(3)), search2(T, key, O), fail.
:- atom_value_read(t2, T), search3(T, key, X), display(X), nl.
:- search2(12345, k, f(1)).
:- search5, atom_value_read(t2, T), search3(T, key, X).
% Option switches: every slot is empty in this program.
:- atom_value_set(sw, kept), switch_set(sw, atom, 3), switch_set(sw, int, 12), atom_value_read(sw, V), display(V), nl.
:- time(Y, M, D, U), display(f(Y, M, D, U)), nl.
:- trace, notrace, trace, trace.
:- notrace, display(end), nl.
% The largest size asked for still gives a working table (of a bounded size).
:- eq(O, own(9)), search1(268435455, O, T), search2(T, k1, O), search3(T, k1, X), display(X), nl.
