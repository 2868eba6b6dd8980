// Usage: instance_probe NOTEBOOK_DIR
// Claims the notebook and prints the outcome ("owner", "handed-over", "not-answering");
// an owner then prints "raised" for every later start and runs until it is killed.
#include <notebookinstance.h>

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2)
        return 2;
    talvorw::NotebookInstance instance(QString::fromLocal8Bit(argv[1]));
    switch (instance.claim()) {
    case talvorw::NotebookInstance::Claim::HandedOver:
        std::puts("handed-over");
        return 0;
    case talvorw::NotebookInstance::Claim::NotAnswering:
        std::puts("not-answering");
        return 1;
    case talvorw::NotebookInstance::Claim::Owner:
        break;
    }
    std::puts("owner");
    std::fflush(stdout);
    QObject::connect(&instance, &talvorw::NotebookInstance::activationRequested, &app, [] {
        std::puts("raised");
        std::fflush(stdout);
    });
    return app.exec();
}
