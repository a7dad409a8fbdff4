% model: sss
% A clause whose first argument cannot match the goal's is passed over without its choice
% point. What the program sees stays that of a full attempt: the cmp flag of the last
% mismatch, the choice points left behind, the bindings and the stack figures.
fail :- equal(0, 1).
q(1).
q(3).
q(5).
:- disp_sc.
:- q(2).
:- cmp, display(greater), nl.
:- q(7).
:- cmp, display(wrong), nl.
:- q(5), display(five), nl, dump_goal_stack.
r(a, 1).
r(b, 2).
r(c, 3).
:- r(b, X), display(X), nl, dump_goal_stack.
:- r(c, X), display(X), nl, dump_goal_stack.
:- r(d, X), display(X), nl.
s(f(a), 1).
s(g(b), 2).
s(_, 3).
s(f(X), X).
:- s(g(b), N), display(N), nl, fail.
:- s(h(1), N), display(N), nl, dump_goal_stack, fail.
:- s(f(Z), N), display(p(Z, N)), nl, fail.
app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).
:- app([1, 2], [3], L), display(L), nl, dump_goal_stack, dump_trail_stack.
:- app(X, Y, [1, 2]), display(p(X, Y)), nl, fail.
