#!/usr/bin/env python3
"""Writes small random Prolog programs for the engine, for differential runs of its machine loop.

    gen_programs.py [--seed S] [--count N] [--out DIR]

Writes DIR/rand-<S>-<i>.pl for i in 0..N-1, each the same for the same seed on every host.
A program holds a fixed set of helpers (lists, cut, negation, counting, deep terms) and a few
random predicates over atoms, integers, structures and lists, with cuts, calls through
variables and heads whose arguments meet variables bound to structures in every position.
Each predicate only calls the helpers and the predicates written before it, and a bound on
the search keeps every program short. Its directives print every solution of each predicate
under several call patterns, the "cmp" flag after failed calls, and the results of deep
recursion and of unifying deep terms.
"""

import argparse
import os
import random

HELPERS = """\
fail :- equal(0, 1).
eq(X, X).
not(G) :- G, !, fail.
not(_).
call(G) :- G.
once(G) :- G, !.
mem(X, [X|_]).
mem(X, [_|T]) :- mem(X, T).
app([], L, L).
app([H|T], L, [H|R]) :- app(T, L, R).
len([], 0).
len([_|T], N) :- len(T, M), add1(M, N).
rev([], []).
rev([H|T], R) :- rev(T, RT), app(RT, [H], R).
down(0) :- !.
down(N) :- sub1(N, M), down(M).
upto(N, []) :- equal(N, 0), !.
upto(N, [N|T]) :- sub1(N, M), upto(M, T).
nest(0, z) :- !.
nest(N, f(T, N)) :- sub1(N, M), nest(M, T).
lnest(0, z) :- !.
lnest(N, g(N, T)) :- sub1(N, M), lnest(M, T).
same(X, X).
pick(a).
pick(b).
pick(f(c)).
pick([d, e]).
pick(3).
"""

ATOMS = ["a", "b", "c", "d", "nil", "[]"]
FUNCTORS = [("f", 1), ("f", 2), ("g", 2), ("h", 3), ("k", 1)]
# (goal text pattern, cost bound): helpers with literal lists only, so that each ends.
LIST_LITERALS = ["[a, b, c]", "[1, 2]", "[f(a), g(b, c), a]", "[]", "[[a], [b, c]]", "[X0, b]"]


class Program:
    def __init__(self, rng):
        self.rng = rng
        self.preds = []  # (name, arity, cost bound)
        self.lines = []
        self.names = 0  # variables named in the current clause

    def var(self, scope, reuse=True):
        """A variable of the clause: one of `scope`, or a new one added to it."""
        rng = self.rng
        if scope and reuse and rng.random() < 0.6:
            return rng.choice(scope)
        name = "X%d" % self.names
        self.names += 1
        scope.append(name)
        return name

    def term(self, scope, depth):
        rng = self.rng
        r = rng.random()
        if depth <= 0 or r < 0.25:
            return self.var(scope)
        if r < 0.33:
            return "_"
        if r < 0.5:
            return rng.choice(ATOMS)
        if r < 0.6:
            return str(rng.randrange(0, 5))
        if r < 0.85:
            name, arity = rng.choice(FUNCTORS)
            return "%s(%s)" % (name, ", ".join(self.term(scope, depth - 1) for _ in range(arity)))
        items = [self.term(scope, depth - 1) for _ in range(rng.randrange(0, 3))]
        if not items:
            return "[]"
        tail = "|" + self.term(scope, depth - 1) if rng.random() < 0.3 else ""
        return "[%s%s]" % (", ".join(items), tail)

    def call(self, scope, budget, lower):
        """A body goal and its cost bound; `lower` lists the predicates it may call."""
        rng = self.rng
        r = rng.random()
        if lower and r < 0.45:
            name, arity, cost = rng.choice(lower)
            if cost <= budget:
                args = [self.term(scope, 2) for _ in range(arity)]
                goal = name + ("(%s)" % ", ".join(args) if args else "")
                if rng.random() < 0.15:
                    g = self.var(scope)
                    return "eq(%s, %s), call(%s)" % (g, goal, g), cost + 2
                if rng.random() < 0.1:
                    return "not(%s)" % goal, cost + 1
                if rng.random() < 0.1:
                    return "once(%s)" % goal, cost + 1
                return goal, cost
        if r < 0.55:
            return "!", 1
        if r < 0.7:
            # The bound variable stays out of its own value: no cyclic terms.
            v = self.var(scope)
            inner = [x for x in scope if x != v]
            t = self.term(inner, 2)
            scope.extend(x for x in inner if x not in scope)
            return "eq(%s, %s)" % (v, t), 1
        if r < 0.8:
            return "mem(%s, %s)" % (self.term(scope, 1), rng.choice(LIST_LITERALS)), 8
        if r < 0.85:
            return "app(%s, %s, %s)" % (self.var(scope), self.var(scope),
                                        rng.choice(LIST_LITERALS)), 10
        if r < 0.9:
            return "pick(%s)" % self.term(scope, 1), 6
        if r < 0.95:
            return "display(%s)" % self.var(scope), 1
        return "same(%s, %s)" % (self.term(scope, 2), self.term(scope, 2)), 2

    def predicate(self, index):
        rng = self.rng
        name = "r%d" % index
        arity = rng.randrange(0, 4)
        lower = list(self.preds)
        total = 0
        for _ in range(rng.randrange(1, 6)):
            scope = []
            self.names = 0
            head = [self.term(scope, 2) for _ in range(arity)]
            if arity > 1 and scope and rng.random() < 0.4:
                # The last argument repeats a variable of the head: a structure met there
                # through that variable is unified after the rest of the head.
                head[-1] = rng.choice(scope)
            text = name + ("(%s)" % ", ".join(head) if head else "")
            goals = []
            cost = 1
            for _ in range(rng.randrange(0, 4)):
                goal, c = self.call(scope, max(1, 3000 // cost), lower)
                goals.append(goal)
                cost *= c
            if goals:
                text += " :- " + ", ".join(goals)
            self.lines.append(text + ".")
            total += cost + 1
        self.preds.append((name, arity, total))

    def table(self, index):
        """A predicate of many clauses keyed by their first argument, mostly facts."""
        rng = self.rng
        name = "t%d" % index
        arity = rng.randrange(1, 4)
        keys = ["a", "b", "c", "0", "1", "2", "f(X0)", "g(X0, b)", "[]", "[X0|X1]", "X0", "_"]
        count = rng.randrange(4, 16)
        for _ in range(count):
            scope = []
            self.names = 0
            head = [rng.choice(keys)]
            if head[0].startswith(("f(", "g(", "[X")) or head[0] == "X0":
                scope.extend(["X0", "X1"])
                self.names = 2
            head += [self.term(scope, 1) for _ in range(arity - 1)]
            text = "%s(%s)" % (name, ", ".join(head))
            if rng.random() < 0.2:
                text += " :- " + rng.choice(["!", "display(%s)" % head[0], "pick(%s)" % head[-1]])
            self.lines.append(text + ".")
        self.preds.append((name, arity, count + 4))
        for key in keys[:-2] + ["Y", "f(f(a))", "d"]:
            rest = ", ".join("Z%d" % i for i in range(arity - 1))
            goal = "%s(%s%s)" % (name, key, ", " + rest if rest else "")
            shown = "s(%s)" % rest if rest else "yes"
            self.lines.append(":- %s, display(%s), nl, fail." % (goal, shown))
            self.lines.append(":- not(%s), cmp, display(greater), nl." % goal)

    def queries(self):
        rng = self.rng
        for name, arity, _ in self.preds:
            for _ in range(3):
                scope = []
                self.names = 0
                setup = []
                bound = set()
                args = []
                for _ in range(arity):
                    r = rng.random()
                    if r < 0.35:
                        args.append(self.var(scope))
                    elif r < 0.7:
                        # A variable bound to a structure before the call: a new one, bound
                        # to a term over variables still unbound, so that no term is cyclic.
                        v = self.var(scope, reuse=False)
                        bound.add(v)
                        name2, ar2 = rng.choice(FUNCTORS)
                        free = [x for x in scope if x not in bound]
                        inner = ", ".join(self.term(free, 1) for _ in range(ar2))
                        scope.extend(x for x in free if x not in scope)
                        setup.append("eq(%s, %s(%s))" % (v, name2, inner))
                        args.append(v)
                    else:
                        args.append(self.term(scope, 2))
                goal = name + ("(%s)" % ", ".join(args) if args else "")
                shown = "s(%s)" % ", ".join(scope) if scope else "yes"
                body = setup + [goal, "display(%s)" % shown, "nl", "fail"]
                self.lines.append(":- " + ", ".join(body) + ".")
            args = [self.term([], 1) for _ in range(arity)]
            goal = name + ("(%s)" % ", ".join(args) if args else "")
            self.lines.append(":- not(%s), cmp, display(greater), nl." % goal)
            self.lines.append(":- once(%s), display(once), nl." % goal)

    def deep(self):
        rng = self.rng
        n = rng.randrange(1000, 20000)
        self.lines.append(":- down(%d), display(down), nl." % n)
        n = rng.randrange(100, 3000)
        self.lines.append(":- upto(%d, L), len(L, N), display(N), nl." % n)
        self.lines.append(":- upto(%d, L), rev(L, R), mem(X, R), display(X), nl." % rng.randrange(5, 60))
        n = rng.randrange(100, 5000)
        for builder in ("nest", "lnest"):
            self.lines.append(":- %s(%d, A), %s(%d, B), same(A, B), display(equal), nl."
                              % (builder, n, builder, n))
            self.lines.append(":- %s(%d, A), %s(%d, B), eq(A, B), display(wrong), nl."
                              % (builder, n, builder, n + 1))

    def text(self):
        self.lines.append(HELPERS.rstrip("\n"))
        for i in range(self.rng.randrange(2, 7)):
            if self.rng.random() < 0.3:
                self.table(i)
            self.predicate(i)
        self.queries()
        self.deep()
        self.lines.append(":- display(end), nl.")
        return "% model: n\n" + "\n".join(self.lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--count", type=int, default=10)
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    for i in range(args.count):
        rng = random.Random("%d-%d" % (args.seed, i))
        path = os.path.join(args.out, "rand-%d-%03d.pl" % (args.seed, i))
        with open(path, "w") as f:
            f.write(Program(rng).text())


if __name__ == "__main__":
    main()
