% The dumps of the database, the stacks, the atom table and the current argument.
p(X, f(Y, [1]), Y) :- q(X), r.
q(a).
q(b).
r.
?- dump_trail_stack.
?- dump_db.
?- dump_db_pat.
?- dump_arg(g(A, 5)).
?- q(X), dump_arg(X).
?- q(X), p(X, S, Z), dump_goal_stack, dump_glbal_stack.
?- q(X), dump_trail_stack.
