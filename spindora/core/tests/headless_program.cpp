// An empty program linked against one of the model libraries with --no-as-needed, so that its
// needed libraries are exactly that library's link interface; CheckHeadlessLinks.cmake reads them.
int main()
{
    return 0;
}
