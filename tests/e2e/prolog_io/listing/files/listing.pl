% Listing, retraction and cross reference over a small program.
eq(X, X).
app([], L, L).
app([H | T], L, [H | R]) :- app(T, L, R).
p(X, Y) :- q(X, f(Y)).
colour(red).
colour('light green').
colour(a0).
colour('it''s').
shape(sq, 4).
shape(tri, 3).
shape(circle).
main :- app([1], [2], _), colour(_), undefined_goal(1), nl.
unused :- display(data(term, [x])).
?- list.
?- list_arg(colour, 1).
?- list_arg(nothing, 3).
?- list_name(shape).
?- list_re('c.*').
?- list_re('\(').
?- list_ord.
?- cross.
?- retract(shape), list_name(shape).
?- retract_arg(colour, 1), retract_arg(colour, 1), list_name(colour).
?- eq(X, shape), retract(X).
?- list_re('[a-z]*'), list_arg(colour, 1), list_arg(p, 2).
