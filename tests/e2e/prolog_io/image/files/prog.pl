app([], L, L).
app([H | T], L, [H | R]) :- app(T, L, R).
colour(red).
colour('light green').
pair(X, f(Y, 7)) :- display(X), colour(Y).
?- atom_value_set(which, green), atom_value_set(count, 42).
?- image_save('prog.img').
