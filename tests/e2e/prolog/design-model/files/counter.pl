eq(X, X).
mk(T, H) :- trn_fac_exp(T, H).
do(T) :- trn_fac_exp(T, _).
:- disp_sc.
% The counter of 8-bit register r with output q = r, record by record.
:- mk([0, pack(36869,0,0), pack(1,0,0), counter, pack(65535,0,0)], M), atom_value_set(m, M),
   integer(M), display(module_made), nl.
:- atom_value_read(m, M),
   mk([0, pack(33457,0,0), pack(1,0,0), q, pack(2,0,0), M, pack(3,0,8), pack(65535,0,0)], Q),
   atom_value_set(q, Q),
   mk([0, pack(35249,0,0), pack(1,0,0), r, pack(2,0,0), M, pack(3,0,8), pack(11,0,8), 0,
       pack(65535,0,0)], R),
   atom_value_set(r, R),
   mk([0, pack(41142,0,0), pack(6,0,1), pack(2,0,0), M, pack(65535,0,0)], P),
   mk([0, pack(47328,0,0), pack(6,0,1), pack(2,0,0), P, pack(5,0,0),
       pack(53796,0,0), R, pack(53764,0,0), pack(53539,0,0), R, pack(53249,0,8), 1,
       pack(65535,0,0)], S1),
   mk([0, pack(47328,0,0), pack(6,0,2), pack(2,0,0), P, pack(5,0,0),
       pack(53794,0,0), Q, pack(53539,0,0), R, pack(65535,0,0)], S2),
   notequal(S1, S2), display(statements_made), nl.
% Find walks paths from a scope and gives the record made earlier, or 0.
:- atom_value_read(m, M), atom_value_read(r, R), mk([1, M, r], H), equal(H, R),
   display(found_r), nl.
:- atom_value_read(m, M), atom_value_read(q, Q), mk([1, M, '1/2'], S), notequal(S, 0),
   notequal(S, Q), display(found_statement), nl.
:- atom_value_read(m, M), mk([1, M, nothing], H), display(H), nl.
% Set attribute: the argument list of a task.
:- atom_value_read(m, M), atom_value_read(r, R),
   mk([0, pack(36793,0,0), pack(1,0,0), t, pack(2,0,0), M, pack(65535,0,0)], T),
   do([4, T, pack(7,0,1), R]), display(task_arguments_set), nl.
% Set attribute: the initial state of a stage.
:- atom_value_read(m, M),
   mk([0, pack(35925,0,0), pack(1,0,0), st, pack(2,0,0), M, pack(65535,0,0)], St),
   mk([0, pack(36502,0,0), pack(1,0,0), s0, pack(2,0,0), St, pack(65535,0,0)], S0),
   do([4, St, pack(11,0,0), S0]), mk([1, M, 'st.s0'], F), equal(F, S0),
   display(initial_state_set), nl.
% Remove takes the class off the loaded list.
:- atom_value_read(m, M), mk([2, M], Z), display(Z), nl.
