self.k
