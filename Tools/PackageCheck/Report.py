"""The checker's output: one row per rule and subject, the table by rule and
the totals."""


class Report:
    def __init__(self, Quiet):
        self.Rows = []
        self.Quiet = Quiet

    def Row(self, Rule, Subject, Problems):
        self.Rows.append((Rule, Subject, Problems))

    def Print(self):
        Failed = 0
        Width = max([len(S) for _, S, _ in self.Rows] + [10])
        for Rule, Subject, Problems in self.Rows:
            if Problems:
                Failed += 1
                for Problem in Problems:
                    print("FAIL  %-14s %-*s  %s" % (Rule, Width, Subject, Problem))
            elif not self.Quiet:
                print("ok    %-14s %s" % (Rule, Subject))
        # The table by rule: how many subjects each rule covered.
        print("\n| rule | subjects | failed |\n|---|---|---|")
        for Rule in dict.fromkeys(R for R, _, _ in self.Rows):
            Rows = [P for R, _, P in self.Rows if R == Rule]
            print("| %s | %d | %d |" % (Rule, len(Rows), sum(1 for P in Rows if P)))
        print("%d passed, %d failed" % (len(self.Rows) - Failed, Failed))
        return Failed
